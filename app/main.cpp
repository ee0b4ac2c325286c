#include "CTazuApp.h"

int main(int argc, char** argv) {
    tazu::CTazuApp app(argc, argv);
    return app.Run();
}

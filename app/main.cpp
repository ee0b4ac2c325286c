/*
 * Builds the application object and returns Run's result as exit code.
 */
#include "TazuApplication.h"

int main(int argc, char** argv) {
    tazu::TazuApplication app(argc, argv);
    return app.Run();
}

#include "Converter.h"

namespace tazu::cli {

LayoutStage MakeLayoutStage(const ConverterOptions&) {
    return {};
}

}  // namespace tazu::cli

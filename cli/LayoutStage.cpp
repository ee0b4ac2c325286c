#include "Converter.h"

namespace tazu::cli {

// No layout conversion is built in yet: the layout modes report that and stop. Return the
// engine's layout stage here once it exists; `options` carries the face and size flags.
LayoutStage MakeLayoutStage(const ConverterOptions&) { return {}; }

}  // namespace tazu::cli

// The program icon and the toolbar's pictures, drawn for this program (res/icons).
#pragma once

#include <QIcon>

namespace tazu {

QIcon ProgramIcon();  // icon 128
// The picture of a toolbar command (32823, 32799, 32824, 32779, 32793, 32794); a null
// icon for any other number.
QIcon ToolbarIcon(int command);

}  // namespace tazu

// The program icon and the toolbar's pictures, drawn for this program (res/icons).
#pragma once

#include <QIcon>

namespace tazu {

enum class ShellCommand;

QIcon ProgramIcon();
// The picture of a toolbar command; a null icon for a command that is not on the toolbar.
QIcon ToolbarIcon(ShellCommand command);

}  // namespace tazu

#pragma once

// Screen readers on Linux hear a combo box by its label. Qt names a combo
// box by its current value there ("claude-opus-4-6") and leaves the label
// to a relation that not every reader follows; the combo boxes of this
// program are named by their label, as on Windows, and keep their value as
// the value.

namespace ombrix::ui {

// Installs the accessible interface of the program's combo boxes, and that
// of the list of recorded actions (action_rows_view.h). Once per process;
// later calls do nothing.
void install_accessible_names();

}  // namespace ombrix::ui

#pragma once
// Runs a box or a dialog until it is answered, modal to the application's other windows.
class QDialog;

namespace vcl {

// QDialog::exec, except where the compositor places and focuses every window itself (Wayland):
// there a dialog that opens over a full-screen window is shown but not given the keyboard, which
// stays with the window beneath. So the dialog runs without Qt's modality, which would drop those
// keys, and the application's other windows hand it their keys and take no pointer input while it
// is up: to the user it is modal, and answers the keyboard, as on X11.
int ExecDialog(QDialog& dialog);

} // namespace vcl

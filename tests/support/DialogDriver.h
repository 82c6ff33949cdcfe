// Drives the program's own modal dialogs from inside their message loops, as a person would:
// set the controls, press the buttons.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

// While alive, on this thread: each time a dialog whose caption has a script opens, the script
// runs from the dialog's own message loop with the dialog's handle, and must end it. Every other
// dialog (message boxes, the shell's confirmations) is recorded and answered at once with
// `answer`, as MessageBoxCapture does. Not to be combined with a MessageBoxCapture.
class DialogDriver {
public:
    explicit DialogDriver(int answer = IDOK);
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    void OnDialog(std::wstring const& caption, std::function<void(HWND dialog)> script);
    void SetAnswer(int answer);
    // The unscripted dialogs answered so far.
    std::vector<CapturedMessageBox> const& Boxes() const;
    void ClearBoxes();
    // How many scripted dialogs have run.
    int ScriptsRun() const;
};

// BM_CLICK on a button of the dialog: the button changes its state and notifies the dialog as
// after a mouse click.
void ClickButton(HWND dialog, int id);
// Selects an entry of a drop-down list and notifies the dialog as the list does for the user.
void SelectComboItem(HWND dialog, int id, int index);
// Puts the text into an edit control (which notifies EN_CHANGE).
void SetControlText(HWND dialog, int id, std::wstring const& text);
std::wstring ControlText(HWND dialog, int id);
bool ControlVisible(HWND dialog, int id);
bool ControlEnabled(HWND dialog, int id);

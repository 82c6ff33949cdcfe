/*
 * Installs a CBT hook on this thread that sees each dialog-class window as it is activated. A
 * window whose caption has a script gets that script queued on a thread timer; any other is
 * recorded as a message box and ended at once with the set answer. The hook, the timer callback
 * and every DialogDriver method share one static block, so only one driver can work per thread.
 * The constructor resets that block and hooks. The destructor unhooks, kills pending timers and
 * drops the scripts, but keeps the recorded boxes until the next driver clears them.
 */
#include "support/DialogDriver.h"

#include <algorithm>
#include <map>

// One driver per thread at a time, as the hook procedure has no context argument.
static struct {
    // Null when SetWindowsHookExW failed; the destructor then skips unhooking.
    HHOOK hook;
    // Passed to EndDialog for every unscripted dialog; SetAnswer can change it between boxes.
    int answer;
    // Keyed by the exact caption as Caption reads it; registering the same caption again replaces
    // its script.
    std::map<std::wstring, std::function<void(HWND)>> scripts;
    std::vector<CapturedMessageBox> boxes;
    // Dialogs already handled: a dialog is activated again when a box it showed closes.
    std::vector<HWND> seen;
    // Scripts waiting for their dialog's loop, by thread timer.
    std::map<UINT_PTR, HWND> pending;
    // Counts scripts actually invoked, not dialogs matched: a dialog destroyed before it becomes
    // visible never adds to it.
    int scriptsRun;
} s_driver;

// Reads at most 255 characters, so a longer caption comes back cut and can match only a key cut
// the same way.
static std::wstring Caption(HWND hwnd)
{
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return text;
}

// Timer callback for scripted dialogs. The timer is killed first so each arming fires once. An
// unknown timer, a dialog that no longer exists, or a caption that no longer has a script is
// dropped without running anything.
static void CALLBACK RunScript(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    auto const found = s_driver.pending.find(timer);
    if (found == s_driver.pending.end())
        return;
    HWND const dialog = found->second;
    s_driver.pending.erase(found);
    auto const script = s_driver.scripts.find(Caption(dialog));
    if (!IsWindow(dialog) || script == s_driver.scripts.end())
        return;
    // A modal dialog is shown only once its loop first finds the queue empty; timers come
    // before that.
    if (!IsWindowVisible(dialog)) {
        // Re-arms under a new timer id with a 10 ms period, keeping the same dialog, until the
        // dialog is visible.
        s_driver.pending[SetTimer(nullptr, 0, 10, RunScript)] = dialog;
        return;
    }
    ++s_driver.scriptsRun;
    // A copy: the script may open further dialogs whose hooks look at the scripts.
    std::function<void(HWND)> const run = script->second;
    run(dialog);
}

// Acts once per handle: a handle leaves the seen list only when the hook sees it destroyed, so
// reactivation after a child box closes is ignored.
static void OnDialogActivated(HWND hwnd)
{
    auto& seen = s_driver.seen;
    if (std::find(seen.begin(), seen.end(), hwnd) != seen.end())
        return;
    seen.push_back(hwnd);
    if (s_driver.scripts.count(Caption(hwnd))) {
        // Runs once the dialog's own loop dispatches the timer.
        UINT_PTR const timer = SetTimer(nullptr, 0, 0, RunScript);
        s_driver.pending[timer] = hwnd;
        return;
    }
    // Unscripted dialogs are recorded, then ended before their loop runs; the posted WM_NULL gives
    // that loop a message so it notices the end.
    s_driver.boxes.push_back(DescribeMessageBox(hwnd));
    EndDialog(hwnd, s_driver.answer);
    PostMessageW(hwnd, WM_NULL, 0, 0);
}

// Acts only on activations of dialog-class windows and on destruction of any window; every event
// is passed on down the hook chain.
static LRESULT CALLBACK DriverHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    HWND const hwnd = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_ACTIVATE && IsDialogWindow(hwnd)) {
        OnDialogActivated(hwnd);
    } else if (code == HCBT_DESTROYWND) {
        auto& seen = s_driver.seen;
        // Forgets a destroyed handle, so a later dialog that reuses the handle value is handled
        // afresh.
        seen.erase(std::remove(seen.begin(), seen.end(), hwnd), seen.end());
    }
    return CallNextHookEx(s_driver.hook, code, wParam, lParam);
}

// Clears whatever an earlier driver left in the shared block before hooking this thread.
DialogDriver::DialogDriver(int answer)
{
    s_driver.answer = answer;
    s_driver.scripts.clear();
    s_driver.boxes.clear();
    s_driver.seen.clear();
    s_driver.pending.clear();
    s_driver.scriptsRun = 0;
    s_driver.hook = SetWindowsHookExW(WH_CBT, DriverHookProc, nullptr, GetCurrentThreadId());
}

DialogDriver::~DialogDriver()
{
    if (s_driver.hook)
        UnhookWindowsHookEx(s_driver.hook);
    s_driver.hook = nullptr;
    // Pending timers are thread timers with no window, so each is killed by its id alone.
    for (auto const& entry : s_driver.pending)
        KillTimer(nullptr, entry.first);
    s_driver.pending.clear();
    s_driver.scripts.clear();
}

void DialogDriver::OnDialog(std::wstring const& caption, std::function<void(HWND dialog)> script)
{
    s_driver.scripts[caption] = std::move(script);
}

void DialogDriver::SetAnswer(int answer) { s_driver.answer = answer; }

std::vector<CapturedMessageBox> const& DialogDriver::Boxes() const { return s_driver.boxes; }

void DialogDriver::ClearBoxes() { s_driver.boxes.clear(); }

int DialogDriver::ScriptsRun() const { return s_driver.scriptsRun; }

void ClickButton(HWND dialog, int id)
{
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

void SelectComboItem(HWND dialog, int id, int index)
{
    HWND const combo = GetDlgItem(dialog, id);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL sends no notification itself, so the CBN_SELCHANGE the dialog would get from a
    // user's choice is sent by hand, with the combo's handle as lParam.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

void SetControlText(HWND dialog, int id, std::wstring const& text)
{
    SetWindowTextW(GetDlgItem(dialog, id), text.c_str());
}

std::wstring ControlText(HWND dialog, int id)
{
    HWND const control = GetDlgItem(dialog, id);
    int const length = GetWindowTextLengthW(control);
    // One extra character for the terminator GetWindowTextW writes; the string is then cut back to
    // the reported length.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(control, &text[0], length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

bool ControlVisible(HWND dialog, int id)
{
    return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE;
}

bool ControlEnabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

#include "app/cut_by_time_dialog.h"

#include <span>
#include <utility>

#include "app/input_list.h"
#include "app/main_window.h"
#include "app/reports.h"
#include "app/session.h"
#include "res/resource.h"
#include "stream/cut_by_time.h"

namespace vorlix {
namespace {

void Cut(WindowHandle window, Session& session) {
    DialogPlatform& ui = session.ui;
    char whole[kTimeFieldSize] = {};
    char first[kTimeFieldSize] = {};
    char second[kTimeFieldSize] = {};
    // The time texts become part of the piece name: one without an exact ANSI
    // form is refused, as a name is.
    for (const auto& [id, text] : {std::pair{IDC_CUT_WHOLE_TIME, whole}, std::pair{IDC_CUT_FIRST_TIME, first},
                                   std::pair{IDC_CUT_SECOND_TIME, second}}) {
        if (ui.GetItemText(window, id, std::span<char>(text, kTimeFieldSize)) == kNoExactAnsiForm) {
            ReportNameWithoutAnsiForm(ui, session.mainWindow, text);
            return;
        }
    }
    const CutOptions options{session.jobSettings.pieceExtension, whole, first, second,
                             ReadSyncCheckFlag(ui, session.mainWindow)};
    UndoKilledWrites(std::span(&session.inputList.entries[0], 1));
    const auto report = CutByTime(session.inputList.entries[0], session.inputList.Listed(), options, session.files);
    if (!report) return;   // a whole time of 0 does nothing at all
    ShowPieceReport(ui, nullptr, *report);
    ui.ShowMessageBox(nullptr, "cut", "vorlix", MessageIcon::None);
}

}   // namespace

std::intptr_t CutByTimeDialogProc(WindowHandle window, const DialogEvent& event) {
    auto* session = static_cast<Session*>(event.context);
    if (session == nullptr) return 0;
    DialogPlatform& ui = session->ui;
    switch (event.message) {
    case DialogMessage::InitDialog:
        ui.SetItemText(window, IDC_CUT_WHOLE_TIME, "00:00");
        ui.SetItemText(window, IDC_CUT_FIRST_TIME, "00:00");
        ui.SetItemText(window, IDC_CUT_SECOND_TIME, "00:00");
        return 1;
    case DialogMessage::Command:
        if (event.id == IDC_CUT_RUN) {
            Cut(window, *session);
        } else if (event.id == IDC_CUT_CANCEL) {
            ui.SendSysCommand(window, kSysCommandClose);
        }
        return 1;
    case DialogMessage::SysCommand:
        if ((event.id & kSysCommandMask) == kSysCommandClose) {
            ui.EndDialog(window, 0);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

}   // namespace vorlix

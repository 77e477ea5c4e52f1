/*
 * Answers each dialog question from the public queues a test fills in advance, and records what
 * was asked in the public vectors so the test can check it afterwards. Every queue is read front
 * first through Take, and a queue that has run out leaves the method's Cancel-like default in
 * place. Page Properties, the object dialog and Simulation Setup loop over their queues as the
 * real dialogs stay open after a refusal, so one script entry stands for one press of OK. The
 * object dialog reaches back into ShowMessage and ChoosePart, so its refusals also take answers
 * from `answers` and picks from `partPicks`.
 */
#include "support/scripted_dialogs.h"

#include "canvas/object_dialog.h"

namespace kes::test {
namespace {

// Pops the front of the queue into out and reports true; on an empty queue out keeps what the
// caller set, which is how each method's default answer survives.
template <typename T>
bool Take(std::deque<T>& queue, T& out) {
    if (queue.empty())
        return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

}  // namespace

// Widens each byte of the path to one char16_t, so the text comes through unchanged only for ASCII
// paths.
FileChoice ChooseFile(const std::string& path) {
    return {FileChoice::Chosen, std::u16string(path.begin(), path.end())};
}

// Records the box before answering, so the hook sees the entry just added and a test can read it
// even when no answer is queued.
MessageAnswer ScriptedDialogs::ShowMessage(const Message& m) {
    messages.push_back(
        {std::u16string(m.text), std::u16string(m.caption), m.icon, m.buttons, m.defaultAnswer});
    if (onMessage)
        onMessage(messages.back());
    MessageAnswer answer;
    if (Take(answers, answer))
        return answer;
    // With no scripted answer, an OK-only box can only be answered OK; any other button set is
    // taken as Cancel.
    return m.buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

FileChoice ScriptedDialogs::ChooseFileToOpen() {
    ++openDialogs;
    // Starts as Cancelled so an empty openChoices queue means the user cancelled; the count still
    // grows.
    FileChoice choice{FileChoice::Cancelled, {}};
    Take(openChoices, choice);
    return choice;
}

// Keeps the path the program proposed even when the script cancels.
FileChoice ScriptedDialogs::ChooseFileToSave(std::u16string_view initialPath) {
    saveDialogInitial.push_back(std::u16string(initialPath));
    FileChoice choice{FileChoice::Cancelled, {}};
    Take(saveChoices, choice);
    return choice;
}

// An empty answer queue gives -1, the "nothing chosen" result; the lines shown are kept for
// checks.
int ScriptedDialogs::RunOpenPage(const std::vector<std::u16string>& lines) {
    openPageLines = lines;
    int chosen = -1;
    Take(openPageAnswers, chosen);
    return chosen;
}

// windowListActive keeps the active index passed in; its -2 default shows the dialog never ran.
int ScriptedDialogs::RunWindowList(const std::vector<std::u16string>& titles, int active) {
    windowListTitles = titles;
    windowListActive = active;
    int chosen = -1;
    Take(windowListAnswers, chosen);
    return chosen;
}

bool ScriptedDialogs::RunPageProperties(std::u16string& name) {
    // Like the dialog: a typed name is checked on OK and a refused one keeps it open; the
    // script gives up (Cancel) once its names run out.
    std::u16string candidate;
    while (Take(typedNames, candidate)) {
        // A refused name is recorded and the loop takes the next typed name, as the real dialog
        // stays open; name is written only once a name passes.
        if (const char16_t* problem = CheckPageName(candidate)) {
            pageNameProblems.push_back(problem);
            continue;
        }
        name = candidate;
        return true;
    }
    return false;
}

bool ScriptedDialogs::RunObjectDialog(SchematicObject& record, bool placing,
                                      ObjectDialogLink* link) {
    // Both records are pushed before any answer is read, so a run that cancels at once still
    // appears in objectDialogRuns and objectDialogLinks.
    objectDialogRuns.push_back(placing);
    objectDialogLinks.push_back(link != nullptr ? ObjectDialogLinkLine(link->link) : u"");
    // Like the dialog: the link's buttons change its own copy, which OK gives back.
    ObjectDialogLink shown = link != nullptr ? *link : ObjectDialogLink{};
    ObjectDialogAnswer answer;
    while (Take(objectAnswers, answer)) {
        using Button = ObjectDialogAnswer::LinkButton;
        // Clear and Choose act on the shown copy only; the caller's link changes only when OK is
        // accepted below.
        if (link != nullptr && answer.linkButton == Button::Clear) {
            shown.link.reset();
        }
        PartRow row;
        // Choose needs a parts database on the shown link and a pick from ChoosePart, which
        // records a "choose" run and takes from partPicks or onPartsDialog.
        if (link != nullptr && answer.linkButton == Button::Choose && shown.db != nullptr &&
            ChoosePart(*shown.db, row)) {
            std::u16string refusal;
            if (!ObjectDialogChoose(shown, row, refusal)) {
                // The refusal goes through ShowMessage, so it is recorded and consumes an entry
                // from `answers` like any other box.
                ShowMessage(OkMessage(refusal, u"Kestrine Parts", MessageIcon::Error));
            }
        }
        // Cancel leaves both record and link as they were, whatever the link buttons did first.
        if (!answer.ok)
            return false;
        // Confirm works on a copy so a refused entry cannot leave a half-changed record behind.
        SchematicObject copy = record;
        // A scripted symbol of -1 keeps the record's own symbol; for example an answer {true, -1,
        // u"R7"} confirms with record.symbol.
        const int symbol = answer.symbol >= 0 ? answer.symbol : int(record.symbol);
        if (ObjectDialogConfirm(copy, placing, symbol, answer.reference, answer.value)) {
            record = copy;
            if (link != nullptr)
                *link = shown;
            return true;
        }
        // After a refusal the dialog stays open: the next queued answer is tried, and the run
        // returns false once the queue is empty.
        ShowMessage(OkMessage(kObjectDialogRefusal, u"Kestrine", MessageIcon::Information));
    }
    return false;
}

PrinterChoice ScriptedDialogs::ChoosePrinter() {
    ++printDialogs;
    // No queued printer means Cancel with no printer attached.
    if (printers.empty())
        return {PrinterChoice::Cancelled, nullptr};
    // Moved out of the queue rather than copied through Take.
    PrinterChoice choice = std::move(printers.front());
    printers.pop_front();
    return choice;
}

// The suggested name is kept even when the script cancels.
FileChoice ScriptedDialogs::ChoosePdfFile(std::u16string_view suggestedName) {
    pdfSuggestions.push_back(std::u16string(suggestedName));
    FileChoice choice{FileChoice::Cancelled, {}};
    Take(pdfChoices, choice);
    return choice;
}

FilteredFileChoice ScriptedDialogs::ChooseFileToWrite(std::u16string_view caption,
                                                      std::span<const FileFilter> filters,
                                                      std::u16string_view suggestedName) {
    WriteDialog asked{std::u16string(caption), {}, std::u16string(suggestedName)};
    // Only the filters' labels are recorded, in the order given.
    for (const FileFilter& f : filters) {
        asked.filters.emplace_back(f.label);
    }
    writeDialogs.push_back(asked);
    // Cancelled with filter index 0 unless a choice is queued.
    FilteredFileChoice choice{FileChoice::Cancelled, {}, 0};
    Take(writeChoices, choice);
    return choice;
}

namespace {

// Shared by the parts list, Find Part and Choose; each run is logged by its kind before the hook
// or the queue decides the result.
int Picked(ScriptedDialogs& d, PartsDb& db, const std::string& which, PartRow* placed) {
    d.partsDialogs.push_back(which);
    if (d.onPartsDialog)
        return d.onPartsDialog(db, which, placed);
    std::optional<PartRow> pick;
    // With placed null nothing can be placed, and the short-circuit leaves partPicks untouched; an
    // empty queue or a queued nullopt also closes without a pick, giving 1.
    if (placed == nullptr || !Take(d.partPicks, pick) || !pick)
        return 1;
    *placed = *pick;
    return kPartsDialogPlaced;
}

}  // namespace

int ScriptedDialogs::RunPartsList(PartsDb& db, PartRow* placed) {
    return Picked(*this, db, "list", placed);
}

int ScriptedDialogs::RunFindPart(PartsDb& db, PartRow* placed) {
    return Picked(*this, db, "find", placed);
}

// True only when a row was picked and written to chosen.
bool ScriptedDialogs::ChoosePart(PartsDb& db, PartRow& chosen) {
    return Picked(*this, db, "choose", &chosen) == kPartsDialogPlaced;
}

// The library dialog is only logged; it always returns 1 and reads no script.
int ScriptedDialogs::RunPartLibrary(PartsDb&) {
    partsDialogs.push_back("library");
    return 1;
}

// The form the dialog opened with is recorded before any typed form is tried.
bool ScriptedDialogs::RunSimulationSetup(SimulationSetupForm& form, SimulationSetup& setup) {
    setupShown.push_back(form);
    SimulationSetupForm typed;
    while (Take(setupForms, typed)) {
        std::u16string problem;
        // On success the typed form becomes the caller's form; a refused form leaves form as it
        // was and logs the problem text.
        if (ReadSetupForm(typed, setup, problem)) {
            form = typed;
            return true;
        }
        setupProblems.push_back(problem);
    }
    return false;
}

void ScriptedDialogs::RunComponentModels(ComponentModels& models) {
    ModelEdit edit;
    while (Take(modelEdits, edit)) {
        std::u16string reason;
        // A Clear edit never yields a reason; a kept text may be refused, or accepted with a
        // warning left in reason.
        if (edit.clear) {
            models.Clear(edit.row);
        } else if (!models.Keep(edit.row, edit.text, reason)) {
            modelReasons.push_back(reason);
        } else if (!reason.empty()) {
            modelWarnings.push_back(reason);
        }
    }
    // Taken after all edits, so it shows the rows as the dialog closes, including edits that were
    // refused.
    modelRows = models.Rows();
}

}  // namespace kes::test

// The Simulation menu's dialogs: Simulation Setup (one page per analysis) and Manage Component
// Models (the components with their models and an editor for one component's own text). What
// is typed is read and checked by the frame's logic; these only show it. Each control's
// objectName names it, so tests find it.
#pragma once

#include <QDialog>

#include "app/simulation_command.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;

namespace kes {

class SimulationSetupDialog : public QDialog {
    Q_OBJECT
  public:
    // Opens on the page of form's analysis.
    SimulationSetupDialog(const SimulationSetupForm& form, QWidget* parent);
    const SimulationSetupForm& form() const { return form_; }
    const SimulationSetup& setup() const { return setup_; }
    QLabel* problem() const { return problem_; }

  private:
    void Confirm();
    SimulationSetupForm form_;
    SimulationSetup setup_;
    QTabWidget* pages_;
    QLineEdit* tranStep_;
    QLineEdit* tranStop_;
    QLineEdit* acPoints_;
    QLineEdit* acStart_;
    QLineEdit* acStop_;
    QLabel* problem_;
};

class ComponentModelsDialog : public QDialog {
    Q_OBJECT
  public:
    ComponentModelsDialog(ComponentModels& models, QWidget* parent);
    QTableWidget* list() const { return list_; }
    QPlainTextEdit* editor() const { return editor_; }
    QLabel* reason() const { return reason_; }

  private:
    void Fill(int select);
    void Load();
    void Keep();
    void Clear();
    ComponentModels& models_;
    QTableWidget* list_;
    QPlainTextEdit* editor_;
    QLabel* reason_;
};

}  // namespace kes

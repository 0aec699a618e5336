// "Conversions Multiples": the log of a batch run as it goes, its progress and its stop button. The
// run goes on a thread of its own while the windows answer; the dialog is modeless.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <thread>

#include "base/job_context.h"
#include "batch/batch_run.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace orv {

// The files among `outputs` that exist and that the user agrees to replace, each asked about before a
// run starts (with "Oui pour tout"); `answer`, when given, answers in tests instead (text, caption).
std::set<std::string> AgreedReplacements(QWidget* parent, const std::vector<std::string>& outputs,
                                         const std::function<bool(const std::string&, const std::string&)>& answer);

class BatchProgressDialog : public QDialog {
public:
    // `withReturn`: "Retour" is offered at the end (not for a job started from the command line).
    BatchProgressDialog(QWidget* parent, bool withReturn);
    ~BatchProgressDialog() override;

    // What runs: a batch of any kind, with the context it is given and the log it writes to.
    using Runner = std::function<BatchOutcome(const JobContext& context, const BatchLog& log)>;
    // Starts `run` with its workers' folders in `workFolder`; `finished` is called on the window's
    // thread once it has ended (stopped or not).
    void Start(Runner run, const std::string& workFolder, std::function<void(const BatchOutcome&)> finished);
    bool Running() const { return running_; }
    // Asks the run to stop after the steps in progress.
    void Stop();
    // Stops the run and waits for its end.
    void StopAndWait();

    QPlainTextEdit* Log() const { return log_; }
    QPushButton* ExitButton() const { return exit_; }
    QPushButton* StopButton() const { return stop_; }
    QPushButton* ReturnButton() const { return return_; }
    QProgressBar* Progress() const { return progress_; }
    // What "Sortir" asks of the window that started the run (close its panel too).
    std::function<void()> exitRequested;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    class Sink;
    void Append(const std::string& text);
    void Ended(const BatchOutcome& outcome);

    QPlainTextEdit* log_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* exit_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* return_ = nullptr;
    bool withReturn_ = true;
    bool running_ = false;
    int itemsLogged_ = -1;  // the header comes first
    JobContext context_;
    std::unique_ptr<Sink> sink_;
    std::thread worker_;
    std::function<void(const BatchOutcome&)> finished_;
};

}  // namespace orv

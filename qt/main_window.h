#pragma once
// Form1, the program's one window: the list, the Reset button, two labels and the timer that
// drives the refresh cycle. Every behaviour of the window is set up here.

#include <QWidget>
#include <memory>

#include "qt/list_box_model.h"
#include "monitor/baseline.h"
#include "monitor/refresh_cycle.h"

class QLabel;
class QListView;
class QPushButton;
class QTimer;

class TForm1 final : public QWidget, private vesparo::RefreshTimer {
    Q_OBJECT

public:
    static constexpr int kRefreshIntervalMs = 100;

    explicit TForm1(vesparo::CycleSources sources = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    QListView* ListBox1 = nullptr;
    QPushButton* Button6 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QTimer* Timer1 = nullptr;

    ListBoxModel& displayList() { return *model_; }
    const vesparo::BaselineState& baseline() const { return baseline_; }

public slots:
    void Timer1Timer();
    void Button6Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // Moves the window, with its frame once the window manager has given it one, onto the
    // available area of its screen.
    void FitOnItsScreen();

    // RefreshTimer
    void Stop() override;
    void Start() override;

    ListBoxModel* model_ = nullptr;
    vesparo::BaselineState baseline_;
    std::unique_ptr<vesparo::RefreshCycle> cycle_;
    bool framePlaced_ = false;
};

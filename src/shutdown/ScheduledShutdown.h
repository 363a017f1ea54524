#pragma once
// The scheduled shutdown: arming, the ten-second check and disarming.
class MainWindow;

class ScheduledShutdown {
public:
    explicit ScheduledShutdown(MainWindow& window);

    void onSetClicked();
    void onTick();
    void onAllowClicked();

private:
    MainWindow& w;
};

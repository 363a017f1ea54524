#pragma once
// The scheduled shutdown: arming, the ten-second check and disarming.
#include "platform/Services.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTimer;
class QWidget;

// The controls the scheduled shutdown works with.
struct ShutdownControls {
    QWidget* window = nullptr;  // where its message shows
    QCheckBox* 选择框2 = nullptr;
    QComboBox* 组合框4 = nullptr;
    QComboBox* 组合框5 = nullptr;
    QComboBox* 组合框6 = nullptr;
    QPushButton* 按钮_设置 = nullptr;
    QTimer* 时钟1 = nullptr;
};

class ScheduledShutdown : public QObject {
    Q_OBJECT
public:
    // Connects every handler below to its control.
    ScheduledShutdown(const ShutdownControls& controls, const Services& services);

    void onSetClicked();
    void onTick();
    void onAllowClicked();

private:
    ShutdownControls ui;
    Services services;
};

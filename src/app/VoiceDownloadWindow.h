#pragma once
// A small window of four labelled links to the download pages of extra voices. It has no handling
// of its own: a link opens its address in the default web browser.
#include <QDialog>

class QLabel;

class VoiceDownloadWindow : public QDialog {
    Q_OBJECT
public:
    explicit VoiceDownloadWindow(QWidget* parent = nullptr);

    QLabel* 标签1 = nullptr;
    QLabel* 标签2 = nullptr;
    QLabel* 标签3 = nullptr;
    QLabel* 标签4 = nullptr;
    QLabel* 超级链接框1 = nullptr;
    QLabel* 超级链接框2 = nullptr;
    QLabel* 超级链接框3 = nullptr;
    QLabel* 超级链接框4 = nullptr;

    // The address a link label points at.
    static QString linkAddress(const QLabel* link);
};

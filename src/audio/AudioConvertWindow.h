#pragma once
// The audio conversion window: mp3 to wav or wav to mp3 with a chosen codec. Built afresh at every
// opening and shown modal over the main window.
#include <QDialog>

class Presenter;

class AudioConvertWindow : public QDialog {
    Q_OBJECT
public:
    AudioConvertWindow(Presenter* presenter, QWidget* parent = nullptr);
    ~AudioConvertWindow() override;
};

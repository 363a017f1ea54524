#pragma once
#include <QLabel>

// A label with a feedback event. The broadcast raises feedback(2, 0) on it when the speech engine
// has spoken a text to its end; handling that event ends or repeats the broadcast.
class FeedbackLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    void raiseFeedback(int code, int value) { emit feedback(code, value); }
signals:
    void feedback(int code, int value);
};

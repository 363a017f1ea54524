#pragma once
#include <QLabel>

// A label that the speech engine reports back to: at the end of a spoken text it raises
// feedback(2, 0) on the GUI thread.
class FeedbackLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    void raiseFeedback(int code, int value) { emit feedback(code, value); }
signals:
    void feedback(int code, int value);
};

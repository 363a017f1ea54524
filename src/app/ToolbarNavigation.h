#pragma once
// The toolbar's click handling: the pressed mark, the three pages, the two tool windows and the
// about box.
class MainWindow;

class ToolbarNavigation {
public:
    explicit ToolbarNavigation(MainWindow& window);
    void onEntryClicked(int index);

private:
    MainWindow& w;
};

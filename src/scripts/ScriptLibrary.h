#pragma once
// The script library: the grid and the title list, loading a chosen script into the editor,
// deleting a script, and opening the script edit window.
class MainWindow;

class ScriptLibrary {
public:
    // Connects the handlers to the main window's title list, grid and buttons.
    explicit ScriptLibrary(MainWindow& window);

    // Rebuilds the grid (below its header row) and the title list from the table; afterwards no
    // title is chosen.
    void reloadScriptList();
    void onTitleChosen(int index);
    void onDeleteClicked();
    void onAddClicked();
    void onEditClicked();
    void onGridDoubleClicked();

private:
    // Opens the edit window modal in the mode already set, and returns when it is gone.
    void openEditWindow();

    MainWindow& w;
};

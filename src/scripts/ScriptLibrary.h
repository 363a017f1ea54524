#pragma once
// The script library: the grid and the title list, loading a chosen script into the editor,
// deleting a script, and opening the script edit window.
class MainWindow;

class ScriptLibrary {
public:
    explicit ScriptLibrary(MainWindow& window);

    void reloadScriptList();
    void onTitleChosen(int index);
    void onDeleteClicked();
    void onAddClicked();
    void onEditClicked();
    void onGridDoubleClicked();

private:
    MainWindow& w;
};

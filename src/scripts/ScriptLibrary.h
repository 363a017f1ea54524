#pragma once
// The script library: the grid and the title list, loading a chosen script into the editor,
// deleting a script, and opening the script edit window.
#include "platform/Services.h"
#include "scripts/ScriptControls.h"

#include <QObject>

class ScriptLibrary : public QObject {
    Q_OBJECT
public:
    // Connects the handlers to the title list, the grid and its buttons.
    ScriptLibrary(const ScriptControls& controls, const Services& services);

    // Rebuilds the grid (below its header row) and the title list from the table; afterwards no
    // title is chosen.
    void reloadScriptList();
    void onTitleChosen(int index);
    void onDeleteClicked();
    void onAddClicked();
    void onEditClicked();
    void onGridDoubleClicked();

    const ScriptControls& controls() const { return ui; }

private:
    // Opens the edit window modal in the mode already set, and returns when it is gone.
    void openEditWindow();

    ScriptControls ui;
    Services services;
};

#include "scripts/ScriptLibrary.h"

#include "app/MainWindow.h"

ScriptLibrary::ScriptLibrary(MainWindow& window) : w(window) {}

void ScriptLibrary::reloadScriptList() {}
void ScriptLibrary::onTitleChosen(int) {}
void ScriptLibrary::onDeleteClicked() {}
void ScriptLibrary::onAddClicked() {}
void ScriptLibrary::onEditClicked() {}
void ScriptLibrary::onGridDoubleClicked() {}

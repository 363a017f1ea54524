#pragma once
// The controls the script library and its edit window work with: the grid and its buttons on the
// maintenance page, the title list and the editor on the broadcast page, and the data store.
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QWidget;

class Connection;
class Grid;
class Recordset;

struct ScriptControls {
    QWidget* window = nullptr;  // where messages and the edit window show
    QComboBox* 组合框3 = nullptr;
    QPlainTextEdit* 编辑框1 = nullptr;
    QPushButton* 按钮_添加1 = nullptr;
    QPushButton* 按钮_修改1 = nullptr;
    QPushButton* 按钮_删除1 = nullptr;
    Grid* 高级表格1 = nullptr;
    Connection* 数据库连接1 = nullptr;
    Recordset* 记录集1 = nullptr;
};

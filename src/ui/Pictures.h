#pragma once
// The pictures the console carries, as PNG bytes, by name: play, pause, resume, stop, export_mp3,
// record, recording, import, add_music, delete_music, clear_list, move_up, move_down, and the
// toolbar's toolbar_live, toolbar_scripts, toolbar_settings, toolbar_convert, toolbar_mix,
// toolbar_chain, toolbar_voices, toolbar_about.
#include <QByteArray>
#include <QString>

QByteArray pictureBytes(const QString& name);

// Typed or pasted text may hold characters that GBK, the code page of every
// file and record, cannot hold. Converting them would turn each into "?"
// without a word; the handlers refuse such a text instead and say which
// characters it is about, leaving the form as it was typed.
#pragma once

#include <QString>
#include <initializer_list>

#include "ui/widget_ref.h"
#include "values/typed_value.h"

namespace morvane {

// The characters of the text that GBK cannot hold, each once, in order of
// first appearance.
QString characters_outside_gbk(const QString& text);

// True when the texts of all the boxes (EditBoxes) fit in GBK. Otherwise
// shows an information box with the caption that names the characters, each
// with its code point (U+2615), and gives false.
bool box_texts_fit_gbk(std::initializer_list<Widget> boxes, const Text& caption);

}  // namespace morvane

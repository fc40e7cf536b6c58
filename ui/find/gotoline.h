#pragma once

class PageSession;
class QsciScintilla;

// 转到行: asks for a line number and moves the caret to the start of that line.
void goToLine(PageSession &session, QsciScintilla *editor);

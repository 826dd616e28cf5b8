// Message boxes of both programs (GTK). Tests answer them without a screen: when the environment
// variable QUIZHOST_MESSAGE_BOX_LOG names a file, nothing is shown; the caption and text are appended
// to that file as one UTF-8 line "caption<TAB>text" and the box is answered with
// QUIZHOST_MESSAGE_BOX_ANSWER ("yes" or "no"; yes when unset). Normal runs never set it.
#pragma once

#include <gtk/gtk.h>

#include <string>

enum class MessageBoxButtons { kOk, kYesNo };

// Shows a modal box owned by `parent` (may be null); true for OK or Yes. Texts are GBK.
bool ShowMessageBox(GtkWindow* parent, const std::string& text_gbk, const std::string& caption_gbk,
                    MessageBoxButtons buttons);

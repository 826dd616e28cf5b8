/*
 * Shows a modal GTK message box from GBK text and returns whether the user accepted it; the text
 * is converted to UTF-8 for GTK. A test hook set through the environment logs the message and
 * answers without opening any window.
 */
#include "platform/gui/message_box.h"

#include <cstdlib>
#include <fstream>

#include "common/text.h"
#include "platform/code_page.h"

namespace {

// The test hook described in the header; returns false when it is not active.
bool AnswerFromEnvironment(const std::string& text, const std::string& caption, bool* answer) {
  const char* log = std::getenv("QUIZHOST_MESSAGE_BOX_LOG");
  if (log == nullptr || *log == '\0') return false;
  // Each call appends one line to the log file: caption, tab, text, all in UTF-8.
  std::ofstream(log, std::ios::app) << GbkToUtf8(caption) << '\t' << GbkToUtf8(text) << '\n';
  const char* reply = std::getenv("QUIZHOST_MESSAGE_BOX_ANSWER");
  *answer = reply == nullptr || std::string(reply) != "no";
  return true;
}

}  // namespace

bool ShowMessageBox(GtkWindow* parent, const std::string& text_gbk, const std::string& caption_gbk,
                    MessageBoxButtons buttons) {
  bool answer = false;
  if (AnswerFromEnvironment(text_gbk, caption_gbk, &answer)) return answer;
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GTK_DIALOG_MODAL, buttons == MessageBoxButtons::kYesNo ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
      buttons == MessageBoxButtons::kYesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
      GbkToUtf8(text_gbk).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), GbkToUtf8(caption_gbk).c_str());
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Closing the window without pressing a button gives neither response, so it counts as no.
  return response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK;
}

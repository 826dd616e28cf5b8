#include "platform/gui/message_box.h"

#include <cstdlib>
#include <fstream>

#include "common/fixed_texts.h"
#include "common/text.h"
#include "platform/code_page.h"

namespace {

// The test hook described in the header; returns false when it is not active.
bool AnswerFromEnvironment(const std::string& text, const std::string& caption, bool* answer) {
  const char* log = std::getenv("QUIZHOST_MESSAGE_BOX_LOG");
  if (log == nullptr || *log == '\0') return false;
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
  const bool question = buttons == MessageBoxButtons::kYesNo;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_NONE, "%s", GbkToUtf8(text_gbk).c_str());
  // The buttons speak the exam's language whatever the locale this program runs in.
  if (question) {
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), FixedTextUtf8(TextId::kMessageBoxNo), GTK_RESPONSE_NO,
                           FixedTextUtf8(TextId::kMessageBoxYes), GTK_RESPONSE_YES, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), FixedTextUtf8(TextId::kMessageBoxOk), GTK_RESPONSE_OK);
  }
  gtk_window_set_title(GTK_WINDOW(dialog), GbkToUtf8(caption_gbk).c_str());
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK;
}

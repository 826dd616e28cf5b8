#include "platform/gui/message_box.h"

#include <gtest/gtest.h>

#include "common/fixed_texts.h"
#include "support/virtual_display.h"
#include "test_support.h"

namespace {

// What a shown box offered, and the answer to give it.
struct BoxVisit {
  GtkResponseType answer;
  std::string yes, no, ok;  // the buttons' labels, empty where there is no such button
  bool seen = false;
};

std::string ButtonLabel(GtkDialog* dialog, GtkResponseType response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
  return button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}

// Looks for the box among the windows until it is there, notes its buttons and answers it.
gboolean AnswerBox(gpointer data) {
  auto* visit = static_cast<BoxVisit*>(data);
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
    GtkDialog* dialog = GTK_DIALOG(w->data);
    visit->yes = ButtonLabel(dialog, GTK_RESPONSE_YES);
    visit->no = ButtonLabel(dialog, GTK_RESPONSE_NO);
    visit->ok = ButtonLabel(dialog, GTK_RESPONSE_OK);
    visit->seen = true;
    gtk_dialog_response(dialog, visit->answer);
    break;
  }
  g_list_free(windows);
  return visit->seen ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// The boxes' buttons are in Chinese whatever the program's locale, and each answers as it says.
TEST(MessageBox, ButtonsInTheExamsLanguage) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  ScopedEnv screen("DISPLAY", display.name());
  ScopedEnv no_hook("QUIZHOST_MESSAGE_BOX_LOG", "");
  ScopedEnv english("LC_ALL", "C");
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const std::string yes = FixedTextUtf8(TextId::kMessageBoxYes), no = FixedTextUtf8(TextId::kMessageBoxNo),
                    ok = FixedTextUtf8(TextId::kMessageBoxOk);
  struct Case {
    MessageBoxButtons buttons;
    GtkResponseType answer;
    bool result;
    std::string yes, no, ok;
  } cases[] = {
      {MessageBoxButtons::kYesNo, GTK_RESPONSE_YES, true, yes, no, ""},
      {MessageBoxButtons::kYesNo, GTK_RESPONSE_NO, false, yes, no, ""},
      {MessageBoxButtons::kYesNo, GTK_RESPONSE_DELETE_EVENT, false, yes, no, ""},
      {MessageBoxButtons::kOk, GTK_RESPONSE_OK, true, "", "", ok},
  };
  for (const Case& c : cases) {
    BoxVisit visit{c.answer, "", "", ""};
    guint source = g_timeout_add(50, AnswerBox, &visit);
    bool result = ShowMessageBox(nullptr, FixedText(TextId::kConfirmExit), FixedText(TextId::kMainWindowTitle), c.buttons);
    if (!visit.seen) g_source_remove(source);
    ASSERT_TRUE(visit.seen);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(visit.yes, c.yes);
    EXPECT_EQ(visit.no, c.no);
    EXPECT_EQ(visit.ok, c.ok);
  }
}

}  // namespace

#include "updater/gui/update_app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <utility>

#include "common/fixed_texts.h"
#include "updater/gui/update_dlg.h"
#include "updater/single_instance.h"

namespace {

gboolean OnActivateRequest(gint, GIOCondition, gpointer data) {
  auto* context = static_cast<std::pair<SingleInstance*, CupdateDlg*>*>(data);
  if (context->first->AcceptActivate()) context->second->Activate();
  return G_SOURCE_CONTINUE;
}

}  // namespace

int CupdateApp::Run(int argc, char** argv) {
  SingleInstance instance(FixedTextUtf8(TextId::kUpdaterTitle));
  if (!instance.Acquire()) return 0;
  if (!gtk_init_check(&argc, &argv)) return 1;
  CupdateDlg dialog;
  std::pair<SingleInstance*, CupdateDlg*> context(&instance, &dialog);
  guint watch = instance.listen_fd() >= 0
                    ? g_unix_fd_add(instance.listen_fd(), G_IO_IN, OnActivateRequest, &context)
                    : 0;
  dialog.DoModal();
  if (watch != 0) g_source_remove(watch);
  return 0;
}

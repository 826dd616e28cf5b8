/*
 * Keeps one running updater per fixed title. A start that finds an existing copy asks it to come
 * forward and exits with 0. Otherwise it listens under that title and runs the update dialog until
 * the dialog closes.
 */
#include "updater/gui/update_app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <utility>

#include "common/fixed_texts.h"
#include "updater/gui/update_dlg.h"
#include "platform/single_instance.h"

namespace {

gboolean OnActivateRequest(gint, GIOCondition, gpointer data) {
  auto* context = static_cast<std::pair<InstanceListener*, CupdateDlg*>*>(data);
  if (context->first->acceptActivation()) context->second->Activate();
  return G_SOURCE_CONTINUE;
}

}  // namespace

int CupdateApp::Run(int argc, char** argv) {
  // A second start raises the first copy and gives way.
  const char* title = FixedTextUtf8(TextId::kUpdaterTitle);
  if (ActivateRunningInstance(title)) return 0;
  InstanceListener instance;
  instance.listen(title);
  if (!gtk_init_check(&argc, &argv)) return 1;
  CupdateDlg dialog;
  std::pair<InstanceListener*, CupdateDlg*> context(&instance, &dialog);
  guint watch = instance.fd() >= 0
                    ? g_unix_fd_add(instance.fd(), G_IO_IN, OnActivateRequest, &context)
                    : 0;
  dialog.DoModal();
  // The watch holds a pointer to the pair on the stack, so it is removed before the pair and the
  // dialog go out of scope.
  if (watch != 0) g_source_remove(watch);
  return 0;
}

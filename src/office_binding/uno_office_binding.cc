// The office binding over LibreOffice's C++ UNO runtime: the one file that includes UNO headers.
// Built as a library of its own that the converter opens on first use (platform/office_binding.h).
#include <mutex>
#include <string>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/ustring.hxx>

#include "platform/office_binding.h"

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

OUString Ou(const std::string& utf8) {
  return rtl::OStringToOUString(rtl::OString(utf8.data(), static_cast<sal_Int32>(utf8.size())), RTL_TEXTENCODING_UTF8);
}
std::string Utf8(const OUString& s) { return rtl::OUStringToOString(s, RTL_TEXTENCODING_UTF8).getStr(); }

css::beans::PropertyValue Property(const char* name, const css::uno::Any& value) {
  css::beans::PropertyValue p;
  p.Name = OUString::createFromAscii(name);
  p.Value = value;
  return p;
}

class UnoSession : public OfficeSession {
 public:
  UnoSession(Reference<css::uno::XComponentContext> remote, Reference<css::frame::XDesktop2> desktop)
      : remote_(std::move(remote)), desktop_(std::move(desktop)) {}

  int convert(const std::string& input_url, const std::string& output_url, const std::string& filter,
              const std::string& document_service, std::string* error) override {
    Reference<css::lang::XComponent> document;
    int result = 1;
    try {
      Reference<css::frame::XComponentLoader> loader(desktop_, UNO_QUERY_THROW);
      const css::beans::PropertyValue load_args[] = {
          Property("Hidden", css::uno::Any(true)), Property("ReadOnly", css::uno::Any(true)),
          // An empty password refuses a protected file at once instead of asking for one.
          Property("Password", css::uno::Any(OUString())), Property("RepairPackage", css::uno::Any(false)),
          Property("Silent", css::uno::Any(true)),
          // Nothing in the document runs, and nothing it links to is fetched.
          Property("MacroExecutionMode", css::uno::Any(css::document::MacroExecMode::NEVER_EXECUTE)),
          Property("UpdateDocMode", css::uno::Any(css::document::UpdateDocMode::NO_UPDATE))};
      document = loader->loadComponentFromURL(
          Ou(input_url), Ou("_blank"), 0,
          css::uno::Sequence<css::beans::PropertyValue>(load_args, std::size(load_args)));
      if (!document.is()) {
        *error = "the office cannot open the document (damaged, protected or not a document)";
        result = 0;
      } else if (Reference<css::lang::XServiceInfo> info(document, UNO_QUERY);
                 !info.is() || !info->supportsService(Ou(document_service))) {
        *error = document_service.find("Text") != std::string::npos ? "the document is not a text document"
                                                                     : "the document is not a workbook";
        result = 0;
      } else {
        Reference<css::frame::XStorable> storable(document, UNO_QUERY_THROW);
        const css::beans::PropertyValue store_args[] = {Property("FilterName", css::uno::Any(Ou(filter))),
                                                        Property("Overwrite", css::uno::Any(true))};
        storable->storeToURL(Ou(output_url), css::uno::Sequence<css::beans::PropertyValue>(store_args, 2));
      }
    } catch (const css::lang::DisposedException&) {
      // The bridge went away: the office is dying, whether or not it is reaped yet.
      *error = "the office ended while converting";
      result = -1;
    } catch (const css::uno::Exception& e) {
      *error = "the office cannot convert the document: " + Utf8(e.Message);
      result = 0;
    }
    if (document.is()) {
      try {
        Reference<css::util::XCloseable> closeable(document, UNO_QUERY);
        if (closeable.is()) closeable->close(true);
        else document->dispose();
      } catch (const css::uno::Exception&) {
        // closing a document of a dead office fails; the caller's liveness test decides
      }
    }
    return result;
  }

  ~UnoSession() override {
    // A bridge that throws while letting go is leaked, not fatal.
    try {
      desktop_.clear();
      remote_.clear();
    } catch (...) {
      (void)desktop_.get();
    }
  }

 private:
  Reference<css::uno::XComponentContext> remote_;
  Reference<css::frame::XDesktop2> desktop_;
};

class UnoBinding : public OfficeBinding {
 public:
  explicit UnoBinding(std::string program_folder) : program_folder_(std::move(program_folder)) {}

  std::unique_ptr<OfficeSession> connect(const std::string& pipe_name, bool* listening, std::string* error) override {
    *listening = true;
    try {
      Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(localContext());
      Reference<css::uno::XInterface> object =
          resolver->resolve(Ou("uno:pipe,name=" + pipe_name + ";urp;StarOffice.ComponentContext"));
      Reference<css::uno::XComponentContext> remote(object, UNO_QUERY_THROW);
      Reference<css::frame::XDesktop2> desktop = css::frame::Desktop::create(remote);
      return std::make_unique<UnoSession>(remote, desktop);
    } catch (const css::connection::NoConnectException&) {
      *listening = false;
    } catch (const css::uno::Exception& e) {
      *error = "the office cannot be reached: " + Utf8(e.Message);
    }
    return nullptr;
  }

 private:
  // The local UNO environment: made once and kept (tearing it down at exit is not safe).
  Reference<css::uno::XComponentContext> localContext() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!context_.is()) {
      // The office's own bootstrap files: unorc names the type and service libraries, fundamentalrc
      // (reached through URE_BOOTSTRAP) the rest.
      rtl::Bootstrap::set(Ou("URE_BOOTSTRAP"), Ou("vnd.sun.star.pathname:" + program_folder_ + "/fundamentalrc"));
      context_ = cppu::defaultBootstrap_InitialComponentContext(Ou("file://" + program_folder_ + "/unorc"));
    }
    return context_;
  }

  std::string program_folder_;
  std::mutex mutex_;
  Reference<css::uno::XComponentContext> context_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) OfficeBinding* QuizhostOfficeBinding(const char* program_folder) {
  // Never destroyed: disposing the UNO environment from an exit handler crashes.
  static OfficeBinding* binding = new UnoBinding(program_folder);
  return binding;
}

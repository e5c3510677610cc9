// Dialog resources decoded from a ResourceSource (the compiled resources of
// the loaded plug-in), in the language all of the plug-in's resources carry.
// Part of tv_host_dialogs only when the resource reader (tv_host_resources)
// is built.
#pragma once

#include <memory>

#include "host/core/ResourceSource.h"
#include "host/dialogs/DialogResources.h"

namespace tervane::host {

class SourceDialogResources final : public DialogResources {
 public:
  // Keeps the source alive.
  explicit SourceDialogResources(std::shared_ptr<const ResourceSource> source,
                                 uint16_t language = kLanguageEnglishUS)
      : source_(std::move(source)), language_(language) {}
  // The source must outlive this object.
  explicit SourceDialogResources(const ResourceSource& source,
                                 uint16_t language = kLanguageEnglishUS)
      : source_(std::shared_ptr<const ResourceSource>(), &source), language_(language) {}

  std::optional<DialogTemplate> Dialog(uint16_t id) const override;
  std::optional<MenuTemplate> Menu(uint16_t id) const override;
  std::optional<std::string> String(uint16_t id) const override;
  std::optional<IconImage> Icon(uint16_t groupId) const override;

 private:
  std::shared_ptr<const ResourceSource> source_;
  uint16_t language_;
};

}  // namespace tervane::host

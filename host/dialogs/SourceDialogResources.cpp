/*
 * Answers each kind of dialog resource by handing the ID to the matching loader, always with the
 * one source and language fixed at construction; nothing is cached here.
 */
#include "host/dialogs/SourceDialogResources.h"

namespace tervane::host {

std::optional<DialogTemplate> SourceDialogResources::Dialog(uint16_t id) const {
  return LoadDialogTemplate(*source_, id, language_);
}

std::optional<MenuTemplate> SourceDialogResources::Menu(uint16_t id) const {
  return LoadMenuTemplate(*source_, id, language_);
}

std::optional<std::string> SourceDialogResources::String(uint16_t id) const {
  return LoadString(*source_, id, language_);
}

std::optional<IconImage> SourceDialogResources::Icon(uint16_t groupId) const {
  return LoadIcon(*source_, groupId, language_);
}

}  // namespace tervane::host

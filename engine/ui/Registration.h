#pragma once
// Registers the UI components with the document component registry, so templates and scenes can
// name them ("Text": fields "text" and "color"). Safe to call more than once.
namespace engine::ui {

void RegisterComponents();

}  // namespace engine::ui

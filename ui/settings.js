// The settings dialog: templates, font folders and the configuration
// backup. Until that part of the page lands this stand-in only opens it.
"use strict";

function openSettingsModal() {
  openModal($("settingsModal"));
}

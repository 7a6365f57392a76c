// Bridge script: installs window.toolHost in every page.

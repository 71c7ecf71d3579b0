// SPDX-License-Identifier: MIT
#pragma once

// Qt's own parts keep settings in the user's home: the file dialog writes its history and the
// folders it showed into QtProject.conf whenever it closes, cancelled or not. The game keeps
// nothing, so every user-scope settings file is sent where none can be made. Call before Qt
// makes its first settings object.
void KeepNoSettings();

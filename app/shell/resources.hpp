// The program's compiled-in images (":/images/images/..."): the window and
// tool-bar icons, the About banner and its logos.
#pragma once

/// Makes the images available; any number of calls, before the first use.
void initShellResources();

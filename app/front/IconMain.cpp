// borer_icon SIZE OUT.png: the app's icon as a PNG (see AppIcon.h).
#include "app/front/AppIcon.h"

int main(int argc, char** argv) { return borer::front::RunIconTool(argc, argv); }

// The media the product ships, registered with the render framework for both depths. Called
// once at start-up on the GUI thread, before the first pipeline is built; calling it again
// registers the same implementations again, which changes nothing.
#pragma once

namespace pigmora {

void RegisterMedia();

}  // namespace pigmora

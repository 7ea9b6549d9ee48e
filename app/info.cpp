#include "app/info.h"

#include "app/texts.h"

namespace app {

int32_t ShowInfo(Dialogs& dialogs) {
  return dialogs.show({std::u16string(texts::kInfoTitle), texts::InfoText(), texts::kInfoStyle});
}

}  // namespace app

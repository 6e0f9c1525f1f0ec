#include "tests/shell/DialogAnswer.h"

#include "tests/controls/DialogDriver.h"

namespace ulvek::test {

void AnswerNextDialog(int result) {
  // the main window's questions offer Yes then No
  OnNextDialog([result](TUlvekQuery* d) {
    const size_t index = result == 6 ? 0 : 1;
    if (index < d->Buttons.size()) ClickButton(d->Buttons[index]);
  });
}

}  // namespace ulvek::test

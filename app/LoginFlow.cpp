/*
 * Runs one log-in attempt. At the first start the password saved for this server is tried without
 * asking; otherwise the dialog asks. Only a pair the verify call accepts is copied into the
 * credentials and passed to the saved-password store.
 */
#include "app/LoginFlow.h"

#include "net/Secret.h"
#include "platform/MessageBoxes.h"
#include "res/Text.h"
#include "res/TextsLogin.h"
#include "settings/SavedPassword.h"

namespace kestrel {

void LogIn(Credentials& credentials, bool firstStart, LoginDialog& dialog,
           const VerifyFunction& verify, SavedPassword& saved, const std::string& server,
           MessageBoxes& boxes, bool beIcon) {
    credentials.loggedIn = false;
    // Only the credentials the server accepted outlive the log-in: they start the mail check.
    Wipe(credentials.password);
    LoginInput input{credentials.user, std::string(), 0};
    if (firstStart) input.password = saved.ForLogIn(credentials.user, server);
    // A saved password skips the dialog and keeps save set. Otherwise a cancelled dialog ends here
    // with loggedIn false and the password wiped.
    if (!input.password.empty()) {
        input.save = 1;
    } else if (!dialog.Run(input)) {
        return;
    }

    if (!verify(input.user, input.password)) return;

    credentials.user = input.user;
    credentials.password = input.password;
    credentials.loggedIn = true;
    // The store keeps or forgets the pair according to save.
    saved.Keep(input.user, server, input.password, input.save != 0);
    if (!beIcon)
        boxes.Show(sjis(txt::kLoginDone), sjis(txt::kLoginResultCaption), BoxIcon::Information,
                   BoxButtons::Ok);
}

}  // namespace kestrel

// The Intelbras controller's posts: every cut lies inside the stream and within the limit (a
// chunked body joined no longer than its bytes), every refusal has its HTTP status, any
// post reads without a fault, the online answer made from what it holds is JSON that carries
// the text back, and the commands built from it add no parameter of their own.
#include "FuzzInput.h"
#include "biometrics/intelbras/IntelbrasFrames.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace biometrics::intelbras;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const PostCut cut = cutPost(input);
    if (cut.kind == PostCut::Kind::Complete) {
        fuzz::require(cut.length > 0 && cut.length <= input.size() && cut.length <= LongestPost,
                      "cut inside the limit");
        fuzz::require(cut.post.size() <= cut.length, "a post no longer than its bytes");
    }
    fuzz::require((cut.kind == PostCut::Kind::Refused) == !cut.status.isEmpty(), "a refusal has its status");

    const EventPost post = readPost(postText(input));
    fuzz::require(post.userId == post.userId.trimmed() && post.userName == post.userName.trimmed(), "values trimmed");
    fuzz::require(!post.userIdSeen || post.accessEvent, "a user id only in an access event");

    for (const QString &message : {post.userName, post.normalised}) {
        const QJsonDocument answer = QJsonDocument::fromJson(onlineAnswer(false, message).toUtf8());
        QString expected = message;
        expected.replace(QLatin1Char('|'), QLatin1Char('"'));
        fuzz::require(answer.isObject() && answer.object().value(QStringLiteral("message")).toString() == expected
                          && answer.object().value(QStringLiteral("auth")).toString() == QLatin1String("false"),
                      "answer carries the message");
    }
    fuzz::require(cardRecordCommand(post.userId, post.userName).count('&') == 8, "no parameter added");
    fuzz::require(userListCommand(post.userId).count('&') == 1, "no parameter added");
    nameLikePattern(post.userName);
    IdIntelbras(post.userId);
    return 0;
}

#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

#include <gtest/gtest.h>
#include <stdexcept>

TEST(ExceptionText, OwnExceptionsGiveTheirMessageOthersTheirUtf8Text) {
    EXPECT_EQ(ExceptionText(Exception(QStringLiteral("Файл не найден"))), QStringLiteral("Файл не найден"));
    EXPECT_EQ(ExceptionText(EConvertError(QStringLiteral("Значение не число"))),
              QStringLiteral("Значение не число"));
    EXPECT_EQ(ExceptionText(std::runtime_error("сбой библиотеки")), QStringLiteral("сбой библиотеки"));
}

TEST(ExceptionText, TheTextOwnsItsCharacters) {
    // A message literal of a package goes when the package is unloaded; the text must not.
    const EReadError error(QStringLiteral("Поток прочитан не до конца"));
    const QString text = ExceptionText(error);
    EXPECT_EQ(text, error.Message());
    EXPECT_NE(text.constData(), error.Message().constData());
}

// Reading tag texts: constants and tags, nesting, quoting, defaults, the
// built-in names, and every syntax error with its message.

#include "reports/template/TagText.h"

#include <gtest/gtest.h>

#include "reports/template/TemplateError.h"

namespace ulvek::test {
namespace {

// Constants and tags come back as separate parts in reading order, and a constant keeps the blanks
// at its edges. The dot alone turns "a.b" into a Field with a table and a field name. The size is
// asserted first because the lines below index the parts.
TEST(TagTextTest, ConstantsAndTagsInOrder) {
  const TTagText t = ParseTagText(QStringLiteral("Total: <#sum> kg <#a.b>"));
  ASSERT_EQ(t.Parts.size(), 4u);
  EXPECT_EQ(t.Parts[0].Constant, QStringLiteral("Total: "));
  EXPECT_EQ(t.Parts[1].Tag->Name, QStringLiteral("sum"));
  EXPECT_EQ(t.Parts[2].Constant, QStringLiteral(" kg "));
  EXPECT_EQ(t.Parts[3].Tag->Form, TTagForm::Field);
  EXPECT_EQ(t.Parts[3].Tag->Table, QStringLiteral("a"));
  EXPECT_EQ(t.Parts[3].Tag->Field, QStringLiteral("b"));
  // Only "<#" opens a tag, so a lone ">" or "(" in plain text is ordinary text.
  EXPECT_FALSE(ParseTagText(QStringLiteral("no tags > here; (")).HasTags());
}

TEST(TagTextTest, ReferencesSplitAtTheFirstDot) {
  struct Case {
    const char* text;
    const char* table;
    const char* field;
  };
  // Brackets hide a dot from the split, so "[my.table].field" gives "my.table" and "field". Quotes
  // do not: the text between them still splits at its first dot, and a doubled quote becomes one.
  // The parser takes "#RowCount" and "*" as plain field names.
  const Case cases[] = {
      {"<#a.b.c>", "a", "b.c"},
      {"<#[my.table].field>", "my.table", "field"},
      {"<#\"t.odd \"\"field\"\"\">", "t", "odd \"field\""},
      {"<#record.#RowCount>", "record", "#RowCount"},
      {"<#record.*>", "record", "*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TTagText t = ParseTagText(QString::fromUtf8(c.text));
    ASSERT_TRUE(t.IsSingleTag());
    EXPECT_EQ(t.Parts[0].Tag->Form, TTagForm::Field);
    EXPECT_EQ(t.Parts[0].Tag->Table, QString::fromUtf8(c.table));
    EXPECT_EQ(t.Parts[0].Tag->Field, QString::fromUtf8(c.field));
  }
}

TEST(TagTextTest, NestingQuotingAndDefaults) {
  // A ">" inside parentheses, quotes or a nested tag does not end the tag.
  const TTagText t = ParseTagText(QStringLiteral("<#if(<#a>>1;\"x>y;z\";<#b;none>)>"));
  ASSERT_TRUE(t.IsSingleTag());
  const TTag& tag = *t.Parts[0].Tag;
  EXPECT_EQ(tag.Builtin, TBuiltinTag::If);
  // Neither the semicolon in the quoted text nor the one before the default "none" separates
  // parameters, which leaves three.
  ASSERT_EQ(tag.Params.size(), 3u);
  EXPECT_TRUE(tag.Params[0].Raw.Parts[0].IsTag());
  // The first ">" of "<#a>>1" closes the inner tag; the second belongs to the constant.
  EXPECT_EQ(tag.Params[0].Raw.Parts[1].Constant, QStringLiteral(">1"));
  EXPECT_TRUE(tag.Params[1].Quoted);
  EXPECT_EQ(tag.Params[1].Text.Parts[0].Constant, QStringLiteral("x>y;z"));
  const TTag& inner = *tag.Params[2].Raw.Parts[0].Tag;
  EXPECT_TRUE(inner.HasDefault);
  EXPECT_EQ(inner.Default.Parts[0].Constant, QStringLiteral("none"));

  // "" inside a quoted parameter is one quote; a tag inside stays a tag.
  const TTagText q = ParseTagText(QStringLiteral("<#f(\"say \"\"<#n>\"\"\")>"));
  const TTagParam& p = q.Parts[0].Tag->Params[0];
  EXPECT_TRUE(p.Quoted);
  // The outer quotes are dropped, then the text falls into three parts: a constant ending in one
  // quote, the tag, and a constant that is just a quote.
  ASSERT_EQ(p.Text.Parts.size(), 3u);
  EXPECT_EQ(p.Text.Parts[0].Constant, QStringLiteral("say \""));
  EXPECT_TRUE(p.Text.Parts[1].IsTag());
  EXPECT_EQ(p.Text.Parts[2].Constant, QStringLiteral("\""));

  // An empty default and an empty parameter list.
  const TTagText e = ParseTagText(QStringLiteral("<#x;><#f()>"));
  // The flags tell an empty default from no default, and "f()" from a name without parentheses.
  // Default and Params alone could not show the difference.
  EXPECT_TRUE(e.Parts[0].Tag->HasDefault);
  EXPECT_TRUE(e.Parts[0].Tag->Default.IsEmpty());
  EXPECT_TRUE(e.Parts[1].Tag->HasParams);
  EXPECT_TRUE(e.Parts[1].Tag->Params.empty());
}

TEST(TagTextTest, BuiltinNamesIgnoreCaseAndBlanks) {
  for (const char* text : {"<#column width(5)>", "<#ColumnWidth(5)>", "<#COLUMN  WIDTH(5)>"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseTagText(QString::fromUtf8(text)).Parts[0].Tag->Builtin, TBuiltinTag::ColumnWidth);
  }
  // A comment tag accepts text after the first ")", which for another tag is the "unexpected text"
  // error tested below.
  EXPECT_EQ(ParseTagText(QStringLiteral("<#//(anything; with ) (nested) parts)>")).Parts[0].Tag->Builtin,
            TBuiltinTag::Comment);
  EXPECT_EQ(ParseTagText(QStringLiteral("<#=(Sheet1!A1)>")).Parts[0].Tag->Builtin, TBuiltinTag::CellContent);
  // A name with a blank that matches no built-in stays an ordinary name.
  EXPECT_EQ(ParseTagText(QStringLiteral("<#my value>")).Parts[0].Tag->Form, TTagForm::Name);
}

TEST(TagTextTest, SyntaxErrorsSayWhatIsWrong) {
  struct Case {
    const char* text;
    TTemplateErrorClass kind;
    const char* message;  // a part of the message
  };
  const Case cases[] = {
      {"<#name", TTemplateErrorClass::Syntax, "is not closed"},
      {"<#f(a;b>", TTemplateErrorClass::Syntax, "\")\" missing"},
      {"<#f(\"a)>", TTemplateErrorClass::Syntax, "closing quote missing"},
      {"<#x;\"open>", TTemplateErrorClass::Syntax, "closing quote missing"},
      {"<#f(a)b>", TTemplateErrorClass::Syntax, "unexpected text after \")\""},
      {"<#if(a)>", TTemplateErrorClass::Syntax, "tag \"if\" takes 2 to 3 parameters, not 1"},
      {"<#delete range(A1)>", TTemplateErrorClass::Syntax, "takes 2 parameters, not 1"},
      {"<#evaluate>", TTemplateErrorClass::Syntax, "takes 1 to 2 parameters, not 0"},
      {"<#a<#b>>", TTemplateErrorClass::Syntax, "cannot hold a tag"},
      {"<#>", TTemplateErrorClass::Syntax, "name missing"},
      {"<#a.b(1)>", TTemplateErrorClass::Syntax, "a field takes no parameters"},
      {"<#[a.b>", TTemplateErrorClass::Syntax, "\"]\" missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseTagText(QString::fromUtf8(c.text));
      // Reached only when the text parsed; without it a missing error would pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const ETemplateError& e) {
      EXPECT_EQ(e.Kind, c.kind);
      EXPECT_TRUE(e.What.contains(QString::fromUtf8(c.message))) << e.What.toStdString();
      // The parser knows no cell, so it leaves the place empty.
      EXPECT_TRUE(e.Where.isEmpty());
    }
  }
}

TEST(TagTextTest, LimitsOfLengthAndNesting) {
  // The text is well formed, with 70 openings and 70 closings, so only the depth can be refused.
  // Together with the 60 levels accepted below it brackets the limit.
  QString deep;
  for (int i = 0; i < 70; ++i) deep += QStringLiteral("<#f(");
  deep += QStringLiteral("x");
  for (int i = 0; i < 70; ++i) deep += QStringLiteral(")>");
  try {
    ParseTagText(deep);
    ADD_FAILURE();
  } catch (const ETemplateError& e) {
    EXPECT_EQ(e.Kind, TTemplateErrorClass::Limit);
  }
  QString ok;
  for (int i = 0; i < 60; ++i) ok += QStringLiteral("<#f(");
  for (int i = 0; i < 60; ++i) ok += QStringLiteral(")>");
  EXPECT_NO_THROW(ParseTagText(ok));

  // The length limit is inclusive and holds for text without any tag as well.
  const QString longText(MaxTagTextLength + 1, 'a');
  EXPECT_THROW(ParseTagText(longText), ETemplateError);
  EXPECT_NO_THROW(ParseTagText(QString(MaxTagTextLength, 'a')));
}

}  // namespace
}  // namespace ulvek::test

// The clean-up of a saved page: empty lines and runs of blanks go everywhere but inside the elements
// whose text is shown as written, which keep it as it arrived.
#include "crawler/content/PageWork.h"
#include "crawler/content/WorkerText.h"

#include <gtest/gtest.h>

TEST(PageCleanTest, PreformattedTextStaysAsReceived) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        // Each element kept; the text around it cleaned.
        {"a  b<pre>x  =  1\r\n\r\n\r\n  y</pre>  c\r\n\r\nd", "a b<pre>x  =  1\r\n\r\n\r\n  y</pre> c\r\nd"},
        {"<textarea>  a\r\n \r\nb</textarea>  c", "<textarea>  a\r\n \r\nb</textarea> c"},
        {"<script>if (a)  {\r\n\r\n  b();\r\n}</script>  c",
         "<script>if (a)  {\r\n\r\n  b();\r\n}</script> c"},
        {"<style>p  {\r\n\t\r\n}</style>  c", "<style>p  {\r\n\t\r\n}</style> c"},
        {"<xmp>  <b>  </b></xmp>  c", "<xmp>  <b>  </b></xmp> c"},
        {"<listing>  a  </listing>  c", "<listing>  a  </listing> c"},
        {"a  b<plaintext>  c\r\n\r\n</plaintext>  d", "a b<plaintext>  c\r\n\r\n</plaintext>  d"},
        // Tag names in any case, attributes, a quoted ">" in an attribute, blanks in the end tag.
        {"<PRE class=\"code\">  a  </Pre>  b", "<PRE class=\"code\">  a  </Pre> b"},
        {"<pre\r\n  title='x > y'  data-x=z>  a  </pre>", "<pre\r\n title='x > y' data-x=z>  a  </pre>"},
        {"<pre>  a  </pre  >  b", "<pre>  a  </pre > b"},
        {"<pre>  a  </PRE>  b  <pre>  c  </pre>", "<pre>  a  </PRE> b <pre>  c  </pre>"},
        // Left open to the end of the page: the rest of the page is kept.
        {"a  b<pre>  c\r\n\r\n  d  ", "a b<pre>  c\r\n\r\n  d  "},
        // Written inside a comment or a script, a tag opens nothing.
        {"<!-- <pre> -->  a  b", "<!-- <pre> --> a b"},
        {"<script>var s = \"<pre>\";</script>  a  b", "<script>var s = \"<pre>\";</script> a b"},
        // An end tag inside a comment of a pre does not end it; one inside a script's string ends the
        // script only at its own end tag.
        {"<pre>  <!-- </pre> -->  a</pre>  b", "<pre>  <!-- </pre> -->  a</pre> b"},
        {"<script>  x = '</pre>';  </script>  b", "<script>  x = '</pre>';  </script> b"},
        // Names that only begin alike are other elements.
        {"<prefix>  a  </prefix><scripts>  b</scripts>", "<prefix> a </prefix><scripts> b</scripts>"},
        // A start tag never closed keeps nothing.
        {"<pre class=\"x  y", "<pre class=\"x y"},
        // The clean-up's own cases, beside a kept element.
        {"a\r\n\r\n\r\n\r\nb<pre>\r\n\r\n</pre>", "a\r\nb<pre>\r\n\r\n</pre>"},
        {"<pre>\r\n</pre>\r\n  \r\nb\r\n\t\r\nc\r\n\t\t\r\nd", "<pre>\r\n</pre>\r\nb\r\nc\r\n\t\t\r\nd"},
        {"<pre>a</pre>\n\n\nb  c", "<pre>a</pre>\n\n\nb c"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(WorkerText::cleanPage(c.in), QByteArray(c.out));
    }
}

TEST(PageCleanTest, SavedPageKeepsTheIndentationOfItsCodeSamples) {
    // A documentation page: a Python session in a pre, a script, and prose with runs of blanks.
    const QByteArray page = "<html><head><title>Loops</title>\r\n\r\n"
                            "<script>\r\n  var x  =  1;\r\n</script></head>\r\n"
                            "<body><p>A   loop:</p>\r\n\r\n"
                            "<pre class=\"doctest\">&gt;&gt;&gt; for i in range(3):\r\n"
                            "...     x = 0\r\n"
                            "...\r\n"
                            "\r\n"
                            "&gt;&gt;&gt;  print(x)</pre>\r\n   \r\n<p>Done.</p></body></html>";
    PageWork::Snapshot s;
    s.where.protocol = QStringLiteral("http://");
    s.where.host = QStringLiteral("h.test");
    s.where.folder = QStringLiteral("/docs/");
    s.relink.host = "h.test";
    s.directory = s.where.folder;
    const PageWork::Result r = PageWork::run(page, s);
    // Saved with line feeds for line ends, and otherwise as received inside the pre and the script.
    EXPECT_EQ(r.page, QByteArray("<html><head><title>Loops</title>\n"
                                 "<script>\n  var x  =  1;\n</script></head>\n"
                                 "<body><p>A loop:</p>\n"
                                 "<pre class=\"doctest\">&gt;&gt;&gt; for i in range(3):\n"
                                 "...     x = 0\n"
                                 "...\n"
                                 "\n"
                                 "&gt;&gt;&gt;  print(x)</pre>\n<p>Done.</p></body></html>"));
    EXPECT_EQ(r.title, QStringLiteral("Loops"));
}
